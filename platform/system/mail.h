#pragma once
// Handing a message with one attachment to the desktop's mail client, in place of the simple mail
// interface: xdg-email composes it in the user's mail program. Programs are started directly with
// their arguments (no shell), so addresses and paths are passed as they stand.
#include <string>
#include <vector>

namespace kp::sys {

// The programs used; tests point them at stand-ins. Defaults "xdg-email" and "xdg-mime", looked up
// on PATH.
void SetMailPrograms(const std::string& email, const std::string& mime);

// Starts program with args, waits for it and returns its exit status; -1 when it could not be
// started (or ended by a signal). output, when given, receives its standard output.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* output = nullptr);

// The desktop's default mail handler (the desktop file for mailto: links); empty when none is set
// or the query program is missing.
std::string DefaultMailClient();

// True when the mail hand-over program (xdg-email) can be started: it finds the user's mail
// program itself, also when no default mail handler is registered.
bool MailProgramFound();

// Opens a message to recipient (a bare address) with subject, body (may be empty) and the file at
// attachment (may be empty) in the mail client. 0 on success, -1 when xdg-email could not be started,
// otherwise its exit status (1 bad arguments, 2 attachment missing, 3 no mail client, 4 failed).
int ComposeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                const std::string& attachment);

}  // namespace kp::sys
