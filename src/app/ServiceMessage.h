#pragma once

#include "driver/DriverChannel.h"

class QWidget;

// Tells the user that the protection service is not running.
void ShowServiceNotRunning(QWidget* parent);

// Tells it when a call never reached the daemon; true when it did so (the
// caller then says nothing about passwords or refusals).
bool TellIfServiceDown(QWidget* parent, DaemonReply reply);
