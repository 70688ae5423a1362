// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the libraries tell the user something. The window program installs a handler that
// shows a modal box; tests install a MessageRecorder; with no handler installed the text goes to
// standard error as "VELK: text", which is what the headless renderer wants.
//
// Thread: messages are shown from the user-interface thread only.

#include <deque>
#include <string>
#include <vector>

namespace velk {

enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Exclamation, Error, Question };
enum class MessageAnswer { Ok, Yes, No, Cancel };

inline constexpr const char* kCaption = "VELK";

struct Message {
  std::string text;
  std::string caption = kCaption;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
  const void* owner = nullptr;  // an owner window of the ui layer, opaque below it
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual MessageAnswer Show(const Message& message) = 0;
};

// Installs handler (nullptr: back to standard error) and returns the one it replaces.
MessageHandler* SetMessageHandler(MessageHandler* handler);

// Shows the message through the installed handler and returns the user's answer.
MessageAnswer ShowMessage(const Message& message);
MessageAnswer ShowMessage(std::string text, std::string caption = kCaption,
                          MessageButtons buttons = MessageButtons::Ok,
                          MessageIcon icon = MessageIcon::None, const void* owner = nullptr);

// While one lives, every message begins with its prefix ("Track 3: "), so that a message raised
// deep inside, say, loading a track tells which track it is about.
class MessagePrefix {
 public:
  explicit MessagePrefix(std::string prefix);
  ~MessagePrefix();
  MessagePrefix(const MessagePrefix&) = delete;
  MessagePrefix& operator=(const MessagePrefix&) = delete;

 private:
  std::string previous_;
};

// Records every message and answers prompts from a queue (Ok when the queue is empty).
// Installs itself for its lifetime and puts the previous handler back afterwards.
class MessageRecorder : public MessageHandler {
 public:
  MessageRecorder();
  ~MessageRecorder() override;
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  MessageAnswer Show(const Message& message) override;

  void QueueAnswer(MessageAnswer answer) { answers_.push_back(answer); }
  const std::vector<Message>& messages() const { return messages_; }
  std::vector<std::string> texts() const;
  void Clear() { messages_.clear(); }

 private:
  MessageHandler* previous_;
  std::vector<Message> messages_;
  std::deque<MessageAnswer> answers_;
};

}  // namespace velk
