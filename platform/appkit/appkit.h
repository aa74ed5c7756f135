// Headless window toolkit standing in for the platform's AppKit and Foundation: windows,
// controls, modal sessions, strings and the system log, driven and read back by code.
#pragma once

#include "platform/appkit/appkit_application.h"
#include "platform/appkit/appkit_button.h"
#include "platform/appkit/appkit_geometry.h"
#include "platform/appkit/appkit_log.h"
#include "platform/appkit/appkit_popup_button.h"
#include "platform/appkit/appkit_slider.h"
#include "platform/appkit/appkit_stepper.h"
#include "platform/appkit/appkit_string.h"
#include "platform/appkit/appkit_text_field.h"
#include "platform/appkit/appkit_view.h"
#include "platform/appkit/appkit_window.h"
