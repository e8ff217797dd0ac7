// The database version of this release: what the server upgrades every database to and answers
// to GetVersion, and what the client expects to find.
#pragma once

namespace quorvane {

inline constexpr char kDatabaseVersion[] = "10.0.6";

}  // namespace quorvane
