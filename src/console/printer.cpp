// The printer is the system's print spooler: every printout goes as one raw job to the
// default destination, so the lines reach the printer exactly as the program wrote them.
#include "console/printer.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <memory>
#include <string>

namespace mirto {

namespace {

constexpr int CONNECT_TIMEOUT_MS = 5000;
// A scheduler that accepted the connection but stopped answering.
constexpr double ANSWER_TIMEOUT_S = 30.0;

// libcups brings some thirty libraries that take several milliseconds and megabytes to load;
// most runs never print, so the library is loaded at the first printout, not at start-up.
struct CupsLibrary {
  decltype(&httpConnect2) connect = nullptr;
  decltype(&httpSetTimeout) setTimeout = nullptr;
  decltype(&httpClose) close = nullptr;
  decltype(&cupsServer) server = nullptr;
  decltype(&ippPort) port = nullptr;
  decltype(&cupsEncryption) encryption = nullptr;
  decltype(&cupsGetNamedDest) namedDest = nullptr;
  decltype(&cupsFreeDests) freeDests = nullptr;
  decltype(&cupsCreateJob) createJob = nullptr;
  decltype(&cupsStartDocument) startDocument = nullptr;
  decltype(&cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&cupsFinishDocument) finishDocument = nullptr;
  decltype(&cupsCancelJob2) cancelJob = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::unique_ptr<CupsLibrary> loadCups() {
  void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  auto cups = std::make_unique<CupsLibrary>();
  bool complete = bind(library, "httpConnect2", cups->connect) &&
                  bind(library, "httpSetTimeout", cups->setTimeout) &&
                  bind(library, "httpClose", cups->close) && bind(library, "cupsServer", cups->server) &&
                  bind(library, "ippPort", cups->port) && bind(library, "cupsEncryption", cups->encryption) &&
                  bind(library, "cupsGetNamedDest", cups->namedDest) &&
                  bind(library, "cupsFreeDests", cups->freeDests) &&
                  bind(library, "cupsCreateJob", cups->createJob) &&
                  bind(library, "cupsStartDocument", cups->startDocument) &&
                  bind(library, "cupsWriteRequestData", cups->writeRequestData) &&
                  bind(library, "cupsFinishDocument", cups->finishDocument) &&
                  bind(library, "cupsCancelJob2", cups->cancelJob);
  return complete ? std::move(cups) : nullptr;
}

// The loaded library, or null when this system has no usable libcups (no printing at all).
const CupsLibrary* cupsLibrary() {
  static const std::unique_ptr<CupsLibrary> cups = loadCups();
  return cups.get();
}

struct HttpClose {
  const CupsLibrary* cups;
  void operator()(http_t* http) const { cups->close(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct Destination {
  const CupsLibrary* cups;
  cups_dest_t* dest = nullptr;
  ~Destination() {
    if (dest != nullptr) cups->freeDests(1, dest);
  }
};

int giveUpWaiting(http_t*, void*) { return 0; }

// The scheduler that CUPS_SERVER or the client configuration names; null when none answers.
Connection connectToScheduler(const CupsLibrary* cups) {
  Connection http(cups->connect(cups->server(), cups->port(), nullptr, AF_UNSPEC, cups->encryption(), 1,
                                CONNECT_TIMEOUT_MS, nullptr),
                  HttpClose{cups});
  if (http) cups->setTimeout(http.get(), ANSWER_TIMEOUT_S, giveUpWaiting, nullptr);
  return http;
}

void sendJob(const CupsLibrary* cups, http_t* http, const char* printer, std::string_view document,
             Place where) {
  int job = cups->createJob(http, printer, "MIRTO", 0, nullptr);
  if (job == 0) raiseError(ErrorNumber::DeviceFault, where);
  if (cups->startDocument(http, printer, job, "printout", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE ||
      cups->writeRequestData(http, document.data(), document.size()) != HTTP_STATUS_CONTINUE) {
    cups->finishDocument(http, printer);
    cups->cancelJob(http, printer, job, 0);
    raiseError(ErrorNumber::DeviceFault, where);
  }
  if (cups->finishDocument(http, printer) > IPP_STATUS_OK_EVENTS_COMPLETE) raiseError(ErrorNumber::DeviceFault, where);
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
  const CupsLibrary* cups = cupsLibrary();
  if (cups == nullptr) raiseError(ErrorNumber::DeviceTimeout, where);
  Connection http = connectToScheduler(cups);
  if (!http) raiseError(ErrorNumber::DeviceTimeout, where);
  Destination destination{cups, cups->namedDest(http.get(), nullptr, nullptr)};
  if (destination.dest == nullptr) raiseError(ErrorNumber::DeviceTimeout, where);
  sendJob(cups, http.get(), destination.dest->name, document, where);
}

}  // namespace mirto
