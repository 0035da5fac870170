#pragma once

class QWidget;

// The phone-sized key window the screen tests attach alerts, toasts and HUDs to; it lives as
// long as the process, as in the client.
QWidget &keyWindow();
