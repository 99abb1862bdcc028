// The printer is the system's print spooler: every printout goes as one plain-text job in
// UTF-8 to the destination `lp` would use, so that any printer the spooler drives prints it.
#include "console/printer.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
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
  decltype(&cupsLastError) lastError = nullptr;
  decltype(&cupsLastErrorString) lastErrorString = nullptr;
  decltype(&cupsGetOption) option = nullptr;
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
  library.bind("cupsLastError", cups->lastError);
  library.bind("cupsLastErrorString", cups->lastErrorString);
  library.bind("cupsGetOption", cups->option);
  return library.complete() ? std::move(cups) : nullptr;
}

// The loaded library, or null when this system has no usable libcups (no printing at all).
const CupsLibrary* cupsLibrary() {
  static const CupsLibrary* const cups = loadCups().release();  // never destroyed, like the library
  return cups;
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

// One conversation with the scheduler: the console whose Ctrl+Break may end it, when it is
// given up, and whether it was, so that a scheduler that went silent is told from one that
// answered with a refusal.
struct SchedulerWait {
  Console& console;
  SteadyClock::time_point deadline;
  bool broken = false;
  bool timedOut = false;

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
  if (SteadyClock::now() < wait->deadline) return 1;
  wait->timedOut = true;
  return 0;
}

// The scheduler that CUPS_SERVER or the client configuration names; null when none answers.
Connection connectToScheduler(const CupsLibrary* cups, SchedulerWait& wait) {
  Connection http(cups->connect(cups->server(), cups->port(), nullptr, AF_UNSPEC, cups->encryption(), 1,
                                CONNECT_TIMEOUT_MS, nullptr),
                  HttpClose{cups});
  if (http) cups->setTimeout(http.get(), CHECK_INTERVAL_S, keepWaiting, &wait);
  return http;
}

// The scheduler's own words for its last answer, without the full stop that would end the
// sentence they are put into.
std::string schedulerReason(const CupsLibrary* cups) {
  const char* text = cups->lastErrorString();
  std::string reason = text != nullptr ? text : "";
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

// A step the scheduler did not carry out: error 24 when it stopped answering (the number says
// all there is to say), else error 57 with what failed and the scheduler's reason.
[[noreturn]] void raiseRefusal(const CupsLibrary* cups, const SchedulerWait& wait, std::string what, Place where) {
  if (wait.timedOut) raiseError(ErrorNumber::DeviceTimeout, where);
  std::string reason = schedulerReason(cups);
  if (!reason.empty()) what += ": " + reason;
  raiseError(ErrorNumber::DeviceFault, where, std::move(what));
}

// The destination lp would use, as a message names it: «'lab' (LPDEST)»; empty when the
// scheduler's default is meant. libcups ignores PRINTER=lp, the old default's name.
std::string requestedDestination() {
  for (const char* variable : {"LPDEST", "PRINTER"}) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') continue;
    if (std::string_view(variable) == "PRINTER" && std::string_view(name) == "lp") continue;
    return "'" + std::string(name) + "' (" + variable + ")";
  }
  return {};
}

// No destination came back: the scheduler said there is none by that name (or no default),
// refused to say, or went silent.
[[noreturn]] void raiseMissingDestination(const CupsLibrary* cups, const SchedulerWait& wait, Place where) {
  std::string requested = requestedDestination();
  std::string words = requested.empty() ? "no default print queue" : "no print queue named " + requested;
  const ipp_status_t status = cups->lastError();
  if (!wait.timedOut && (status == IPP_STATUS_ERROR_NOT_FOUND || status <= IPP_STATUS_OK_EVENTS_COMPLETE)) {
    raiseError(ErrorNumber::DeviceFault, where, std::move(words));
  }
  raiseRefusal(cups, wait, std::move(words), where);
}

// A stopped queue keeps every job it takes until someone starts it again: such a printout is
// refused at once rather than waiting unseen.
void refuseStoppedQueue(const CupsLibrary* cups, const cups_dest_t& dest, Place where) {
  const char* state = cups->option("printer-state", dest.num_options, dest.options);
  if (state == nullptr || std::string_view(state) != "5") return;
  raiseError(ErrorNumber::DeviceFault, where, "the print queue '" + std::string(dest.name) + "' is stopped");
}

void sendJob(const CupsLibrary* cups, http_t* http, SchedulerWait& wait, const char* printer, std::string_view document,
             const char* format, Place where) {
  const std::string queue = "the print queue '" + std::string(printer) + "'";
  int job = cups->createJob(http, printer, "MIRTO", 0, nullptr);
  wait.honourBreak();
  if (job == 0) raiseRefusal(cups, wait, queue + " refused the job", where);
  bool written = cups->startDocument(http, printer, job, "printout", format, 1) == HTTP_STATUS_CONTINUE &&
                 cups->writeRequestData(http, document.data(), document.size()) == HTTP_STATUS_CONTINUE;
  wait.honourBreak();
  if (!written) {
    std::string reason = schedulerReason(cups);
    cups->finishDocument(http, printer);
    cups->cancelJob(http, printer, job, 0);
    wait.honourBreak();
    if (wait.timedOut) raiseError(ErrorNumber::DeviceTimeout, where);
    raiseError(ErrorNumber::DeviceFault, where,
               queue + " did not take the document" + (reason.empty() ? "" : ": " + reason));
  }
  ipp_status_t status = cups->finishDocument(http, printer);
  wait.honourBreak();
  if (status > IPP_STATUS_OK_EVENTS_COMPLETE) raiseRefusal(cups, wait, queue + " did not take the document", where);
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
  sendPrintJob(console, printableText(document), CUPS_FORMAT_TEXT, where);
}

std::string sendPrintJob(Console& console, std::string_view document, const char* format, Place where) {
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
  if (destination.dest == nullptr) raiseMissingDestination(cups, wait, where);
  refuseStoppedQueue(cups, *destination.dest, where);
  sendJob(cups, http.get(), wait, destination.dest->name, document, format, where);
  return destination.dest->name;
}

}  // namespace mirto
