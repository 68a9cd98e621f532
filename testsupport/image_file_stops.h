#pragma once
// The stop plan of every image file the program opens, for tests of whole runs in this process:
// from the plan on, the n-th write or sync (counted together from 1, over all image files
// opened while the plan is set) throws fat::DeviceStopped without reaching its file, and every
// write and sync after it is dropped, so that each image keeps exactly what was written before
// that point, as after a crash. Writes refused before they reach the file (a read-only device,
// a range past the end) are not counted. The plan decorates the host's image files
// (host::useImageFiles) until it is cleared.

namespace zd::fat::testing {

void stopFileDevicesAt(long event);
// Counts writes and syncs without stopping any.
void countFileDeviceEvents();
void clearFileDevicePlan();
// The writes and syncs counted under the current plan, the one that stopped included.
long fileDeviceEvents();
bool fileDevicesStopped();

}  // namespace zd::fat::testing
