// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/MessageService.h"

#include <cstdio>

namespace velk {
namespace {

// The installed handler; while null, every message goes to ToStandardError.
MessageHandler* g_handler = nullptr;
// The prefix of the innermost living MessagePrefix, empty when none lives.
std::string g_prefix;

MessageAnswer ToStandardError(const Message& message) {
  std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
  // Nobody can answer: a prompt takes its safe, non-destructive answer.
  switch (message.buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::YesNo: return MessageAnswer::No;
    case MessageButtons::YesNoCancel: return MessageAnswer::Cancel;
  }
  // Reached only when buttons holds a value outside the three named ones.
  return MessageAnswer::Ok;
}

}  // namespace

MessageHandler* SetMessageHandler(MessageHandler* handler) {
  MessageHandler* previous = g_handler;
  g_handler = handler;
  return previous;
}

MessageAnswer ShowMessage(const Message& message) {
  // The copy is made only when a prefix is set, so the caller's message stays as it was.
  if (!g_prefix.empty()) {
    Message told = message;
    told.text.insert(0, g_prefix);
    return g_handler ? g_handler->Show(told) : ToStandardError(told);
  }
  return g_handler ? g_handler->Show(message) : ToStandardError(message);
}

// An inner prefix replaces the outer one rather than adding to it: with "Track 3: " then "Seed: "
// alive, a message reads "Seed: text"; the destructor brings "Track 3: " back.
MessagePrefix::MessagePrefix(std::string prefix) : previous_(std::move(g_prefix)) {
  g_prefix = std::move(prefix);
}

MessagePrefix::~MessagePrefix() { g_prefix = std::move(previous_); }

MessageAnswer ShowMessage(std::string text, std::string caption, MessageButtons buttons,
                          MessageIcon icon, const void* owner) {
  return ShowMessage(Message{std::move(text), std::move(caption), buttons, icon, owner});
}

// Recorders nest when destroyed in reverse order of creation, each putting back the handler it
// replaced.
MessageRecorder::MessageRecorder() : previous_(SetMessageHandler(this)) {}

MessageRecorder::~MessageRecorder() { SetMessageHandler(previous_); }

MessageAnswer MessageRecorder::Show(const Message& message) {
  messages_.push_back(message);
  // Each prompt takes the oldest queued answer.
  if (answers_.empty()) return MessageAnswer::Ok;
  MessageAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<std::string> MessageRecorder::texts() const {
  std::vector<std::string> out;
  for (const Message& m : messages_) out.push_back(m.text);
  return out;
}

}  // namespace velk
