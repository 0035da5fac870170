#pragma once

#include <QtGlobal>

// What a task captures; it picks the capture screen. Any other server value is None.
enum VRDTaskKind : quint64 {
    VRDTaskKindNone = 0, // no capture screen in this client
    VRDTaskKindSpeech = 1,
    VRDTaskKindCallRecord = 2,
    VRDTaskKindImage = 3, // photos or videos
    VRDTaskKindHandwriting = 4,
};
