// The Qt widget behind a control: private to the Qt backend and to what drives the real
// widgets as a user would.
#pragma once

#include "platform/api/Controls.h"

#include <QWidget>

// Every control of the Qt backend is made from a QWidget pointer turned into the opaque
// handle, so turning it back gives the same widget.
inline QWidget* QtWidget(const TControl* control) {
    return reinterpret_cast<QWidget*>(control->Native());
}

inline TNativeControl* AsNative(QWidget* widget) {
    return reinterpret_cast<TNativeControl*>(widget);
}
