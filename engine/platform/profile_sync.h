// Where the profile folder lives in memory and is kept elsewhere (the browser's IndexedDB), the
// store tells when what it wrote is durable so it is copied out; on the desktop the files are
// the profile and this does nothing.
#pragma once

namespace engine {

/// Called after the profile's files were synced; returns at once (any copy runs later).
void ProfileSynced();

}  // namespace engine
