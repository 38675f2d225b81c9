#pragma once
// Progress trace of the uninstall helper: one line per message, "APP100:"
// followed by the formatted message.
#include <functional>
#include <string>

namespace kp::uninstall {

// Longest message (in bytes, its line ending included) that goes out whole.
inline constexpr size_t kMaxTraceMessage = 248;

// Builds the trace line for a formatted message. A longer message is cut to
// kMaxTraceMessage bytes, never inside a UTF-8 sequence, and ends with '\n'.
std::string TraceLine(std::string message);

class Tracer {
 public:
  // Receives each finished line.
  using Sink = std::function<void(const std::string& line)>;

  // Writes each line to standard error in one write.
  Tracer();
  explicit Tracer(Sink sink);

  // printf-style message; messages carry their own '\n'.
  void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  Sink sink_;
};

}  // namespace kp::uninstall
