// How the Qt backend runs a message box: private to the backend.
#pragma once

#include <QMessageBox>

// Shows `box` and waits until it is answered. When another X client destroys the box's
// window meanwhile, the box ends as its close box would end it (on a box with an OK button:
// as if OK had been pressed).
void ExecMessageBox(QMessageBox& box);
