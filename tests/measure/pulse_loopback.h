// A PulseAudio daemon of the test's own whose only sink is a null sink: what a client plays
// comes back on the sink's monitor, the default source. ALSA's `pulse` device (libasound2-plugins)
// is the default in the scratch home, so PortAudio reaches the daemon through ALSA.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mirto::testing {

class PulseLoopback {
 public:
  // `modules`: more modules the daemon loads at its start, each "module-name arguments";
  // `settings`: lines of its daemon.conf ("alternate-sample-rate = 44100").
  explicit PulseLoopback(const std::vector<std::string>& modules = {}, const std::string& settings = "");
  ~PulseLoopback();
  PulseLoopback(const PulseLoopback&) = delete;
  PulseLoopback& operator=(const PulseLoopback&) = delete;

  // Empty once the daemon answers; else why it could not start.
  const std::string& failure() const { return failure_; }
  // What a client of the daemon needs in its environment; PULSE_SERVER last.
  std::vector<std::string> clientEnvironment() const;
  // The daemon's process, for a test that stops or kills it.
  pid_t daemon() const { return daemon_; }
  // pactl with `arguments` against the daemon; its exit status.
  int control(const std::vector<std::string>& arguments) const;

 private:
  std::string scratch_;
  std::string socket_;
  pid_t daemon_ = -1;
  std::string failure_;
};

}  // namespace mirto::testing
