// What assistive technology is told about the error box: an alert (a screen
// reader reads an alert out as soon as it comes up) whose name is the
// caption and whose description is the message.
#pragma once

// Makes the error box and its message known to Qt's accessibility layer.
// Safe to call more than once.
void InstallErrorBoxAccessibility();
