#pragma once
#include "ports/message_dialog.hpp"

namespace plomira::app {

// The dialog a request asks for, as the desktop shows it: the labels of the request's button set
// ("OK", "Yes", "No", "Cancel", or the request's own), the accepting one first, and the main window
// ("main") as parent when the request names none.
ports::MessageDialog shown_dialog(const ports::MessageDialogRequest& request);

}  // namespace plomira::app
