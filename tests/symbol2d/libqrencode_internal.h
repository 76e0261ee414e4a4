// Functions that libqrencode exports beside its public header: its specification tables
// and encoding with a fixed mask. Used only as an independent reference in tests.
#pragma once

#include <qrencode.h>

extern "C" {
int QRspec_getDataLength(int version, QRecLevel level);
void QRspec_getEccSpec(int version, QRecLevel level, int spec[5]);
unsigned int QRspec_getVersionPattern(int version);
unsigned int QRspec_getFormatInfo(int mask, QRecLevel level);
QRcode* QRcode_encodeMask(QRinput* input, int mask);
}
