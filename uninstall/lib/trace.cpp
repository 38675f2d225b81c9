/*
 * Formats a message, cuts it to the size limit, adds the prefix and hands the line to a sink. The
 * sink is standard error unless the caller gives another. The prefix comes after the cut, so a
 * line can be 7 bytes longer than kMaxTraceMessage.
 */
#include "uninstall/lib/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace kp::uninstall {

namespace {

constexpr const char kPrefix[] = "APP100:";

void WriteToStandardError(const std::string& line) {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    // The rest of the line is dropped without a report.
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string TraceLine(std::string message) {
  if (message.size() > kMaxTraceMessage) {
    // Leaves room for the newline: 300 ASCII bytes become 247 plus '\n'.
    size_t keep = kMaxTraceMessage - 1;
    // Step back to the lead byte so that a multi-byte character is dropped whole.
    size_t lead = keep;
    while (lead > 0 && IsUtf8Continuation(message[lead])) --lead;
    if (lead < keep) keep = lead;
    message.resize(keep);
    message += '\n';
  }
  return kPrefix + message;
}

Tracer::Tracer() : sink_(WriteToStandardError) {}

Tracer::Tracer(Sink sink) : sink_(std::move(sink)) {}

void Tracer::operator()(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the formatting call needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string message;
  if (length > 0) {
    // The extra byte takes the terminator that vsnprintf writes, and is cut off afterwards.
    message.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(message.data(), message.size(), format, again);
    message.resize(static_cast<size_t>(length));
  }
  va_end(again);
  if (sink_) sink_(TraceLine(std::move(message)));
}

}  // namespace kp::uninstall
