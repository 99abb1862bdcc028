// The clock of the file services: the date and time a data file carries.
#include "console/storage/files.h"

#include <cstdio>

namespace mirto {

namespace {

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string currentDate(const Console& console) {
  std::tm now = console.clock();
  char year[16];
  std::snprintf(year, sizeof year, "%04d", now.tm_year + 1900);
  return twoDigits(now.tm_mon + 1) + "-" + twoDigits(now.tm_mday) + "-" + year;
}

std::string currentTime(const Console& console) {
  std::tm now = console.clock();
  return twoDigits(now.tm_hour) + ":" + twoDigits(now.tm_min) + ":" + twoDigits(now.tm_sec);
}

}  // namespace mirto
