// The printer is the system's print spooler: every printout goes as one raw job to the
// default destination, so the lines reach the printer exactly as the program wrote them.
#include "console/printer.h"

#include <cups/cups.h>

#include <memory>
#include <string>

namespace mirto {

namespace {

constexpr int CONNECT_TIMEOUT_MS = 5000;
// A scheduler that accepted the connection but stopped answering.
constexpr double ANSWER_TIMEOUT_S = 30.0;

constexpr int ERROR_NOT_ANSWERING = 24;
constexpr int ERROR_DEVICE = 57;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct Destination {
  cups_dest_t* dest = nullptr;
  ~Destination() {
    if (dest != nullptr) cupsFreeDests(1, dest);
  }
};

int giveUpWaiting(http_t*, void*) { return 0; }

// The scheduler that CUPS_SERVER or the client configuration names; null when none answers.
Connection connectToScheduler() {
  Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                               CONNECT_TIMEOUT_MS, nullptr));
  if (http) httpSetTimeout(http.get(), ANSWER_TIMEOUT_S, giveUpWaiting, nullptr);
  return http;
}

void sendJob(http_t* http, const char* printer, std::string_view document, Place where) {
  int job = cupsCreateJob(http, printer, "MIRTO", 0, nullptr);
  if (job == 0) raiseError(ERROR_DEVICE, where);
  if (cupsStartDocument(http, printer, job, "printout", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(http, document.data(), document.size()) != HTTP_STATUS_CONTINUE) {
    cupsFinishDocument(http, printer);
    cupsCancelJob2(http, printer, job, 0);
    raiseError(ERROR_DEVICE, where);
  }
  if (cupsFinishDocument(http, printer) > IPP_STATUS_OK_EVENTS_COMPLETE) raiseError(ERROR_DEVICE, where);
}

}  // namespace

void printerText(Console& console, std::string_view text, Place) {
  checkBreak(console);
  PrinterPort& printer = console.printer;
  if (printer.column + static_cast<int>(text.size()) > PRINTER_COLUMNS) printerEndLine(console);
  for (char c : text) {
    printer.job += c;
    if (++printer.column == PRINTER_COLUMNS) printerEndLine(console);
  }
}

void printerEndLine(Console& console) {
  console.printer.job += "\r\n";
  console.printer.column = 0;
}

void flushPrinter(Console& console, Place where) {
  std::string job = std::move(console.printer.job);
  console.printer.job.clear();
  if (!job.empty()) printDocument(job, where);
}

void printDocument(std::string_view document, Place where) {
  Connection http = connectToScheduler();
  if (!http) raiseError(ERROR_NOT_ANSWERING, where);
  Destination destination{cupsGetNamedDest(http.get(), nullptr, nullptr)};
  if (destination.dest == nullptr) raiseError(ERROR_NOT_ANSWERING, where);
  sendJob(http.get(), destination.dest->name, document, where);
}

}  // namespace mirto
