// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows the message service's messages as modal message boxes.

#include "common/MessageService.h"

namespace velk {

class QtMessageBox : public MessageHandler {
 public:
  MessageAnswer Show(const Message& message) override;
};

}  // namespace velk
