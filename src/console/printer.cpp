// The printer is the system's print spooler: every printout goes as one plain-text job in
// UTF-8 to the destination `lp` would use, so that any printer the spooler drives prints it.
#include "console/printer.h"

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <string>

#include "console/cp437.h"
#include "console/shared_library.h"

namespace mirto {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int CONNECT_TIMEOUT_MS = 3000;
// A scheduler that accepted the connection but does not answer is given up after this long;
// meanwhile it is asked every CHECK_INTERVAL_S whether Ctrl+Break was pressed.
constexpr auto ANSWER_BOUND = std::chrono::seconds(4);
constexpr double CHECK_INTERVAL_S = 0.2;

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

std::unique_ptr<CupsLibrary> loadCups() {
  SharedLibrary library{"libcups.so.2"};
  auto cups = std::make_unique<CupsLibrary>();
  library.bind("httpConnect2", cups->connect);
  library.bind("httpSetTimeout", cups->setTimeout);
  library.bind("httpClose", cups->close);
  library.bind("cupsServer", cups->server);
  library.bind("ippPort", cups->port);
  library.bind("cupsEncryption", cups->encryption);
  library.bind("cupsGetNamedDest", cups->namedDest);
  library.bind("cupsFreeDests", cups->freeDests);
  library.bind("cupsCreateJob", cups->createJob);
  library.bind("cupsStartDocument", cups->startDocument);
  library.bind("cupsWriteRequestData", cups->writeRequestData);
  library.bind("cupsFinishDocument", cups->finishDocument);
  library.bind("cupsCancelJob2", cups->cancelJob);
  return library.complete() ? std::move(cups) : nullptr;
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

// One conversation with the scheduler: the console whose Ctrl+Break may end it, and when it
// is given up.
struct SchedulerWait {
  Console& console;
  SteadyClock::time_point deadline;
  bool broken = false;

  // After every step with the scheduler: Ctrl+Break pressed meanwhile ends the program.
  void honourBreak() {
    if (broken) endProgram(console);
  }
};

// Asked by libcups whenever the scheduler has been silent for CHECK_INTERVAL_S; 0 gives up.
int keepWaiting(http_t*, void* data) {
  auto* wait = static_cast<SchedulerWait*>(data);
  if (wait->broken || wait->console.terminal.takeBreak()) {
    wait->broken = true;
    return 0;
  }
  return SteadyClock::now() < wait->deadline ? 1 : 0;
}

// The scheduler that CUPS_SERVER or the client configuration names; null when none answers.
Connection connectToScheduler(const CupsLibrary* cups, SchedulerWait& wait) {
  Connection http(cups->connect(cups->server(), cups->port(), nullptr, AF_UNSPEC, cups->encryption(), 1,
                                CONNECT_TIMEOUT_MS, nullptr),
                  HttpClose{cups});
  if (http) cups->setTimeout(http.get(), CHECK_INTERVAL_S, keepWaiting, &wait);
  return http;
}

void sendJob(const CupsLibrary* cups, http_t* http, SchedulerWait& wait, const char* printer, const std::string& text,
             Place where) {
  int job = cups->createJob(http, printer, "MIRTO", 0, nullptr);
  wait.honourBreak();
  if (job == 0) raiseError(ErrorNumber::DeviceFault, where);
  bool written = cups->startDocument(http, printer, job, "printout", CUPS_FORMAT_TEXT, 1) == HTTP_STATUS_CONTINUE &&
                 cups->writeRequestData(http, text.data(), text.size()) == HTTP_STATUS_CONTINUE;
  wait.honourBreak();
  if (!written) {
    cups->finishDocument(http, printer);
    cups->cancelJob(http, printer, job, 0);
    wait.honourBreak();
    raiseError(ErrorNumber::DeviceFault, where);
  }
  ipp_status_t status = cups->finishDocument(http, printer);
  wait.honourBreak();
  if (status > IPP_STATUS_OK_EVENTS_COMPLETE) raiseError(ErrorNumber::DeviceFault, where);
}

}  // namespace

std::string printableText(std::string_view document) {
  std::string text;
  text.reserve(document.size() + document.size() / 4);
  for (std::size_t i = 0; i < document.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(document[i]);
    if (code == '\r' && i + 1 < document.size() && document[i + 1] == '\n') continue;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else {
      text += cp437Utf8(code);
    }
  }
  return text;
}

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
  if (!job.empty()) printDocument(console, job, where);
}

void printDocument(Console& console, std::string_view document, Place where) {
  console.terminal.show(console.screen);
  const CupsLibrary* cups = cupsLibrary();
  if (cups == nullptr) raiseError(ErrorNumber::DeviceTimeout, where);
  SchedulerWait wait{console, SteadyClock::now() + ANSWER_BOUND};
  Connection http = connectToScheduler(cups, wait);
  checkBreak(console);
  if (!http) raiseError(ErrorNumber::DeviceTimeout, where);
  // A null name is the destination lp uses: LPDEST, else PRINTER, else the default.
  Destination destination{cups, cups->namedDest(http.get(), nullptr, nullptr)};
  wait.honourBreak();
  if (destination.dest == nullptr) raiseError(ErrorNumber::DeviceTimeout, where);
  sendJob(cups, http.get(), wait, destination.dest->name, printableText(document), where);
}

}  // namespace mirto
