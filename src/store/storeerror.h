#pragma once

// Failure codes of the store layer; ui/ maps them to language-table keys.

namespace qv::store {

enum class StoreError {
    None = 0,
    NotFound,   // the file does not exist
    Io,         // reading, writing or renaming failed
    Checksum,   // the digest line does not match the body
    InvalidId,  // a server id that cannot be part of a file name
    BadFormat,  // the file is not in the expected format
    Busy,       // a write or scan is in progress
    Incomplete, // the scan of the file did not finish
    Cancelled,  // the progress callback asked to stop
    Refused,    // a limit or a rule refuses the request
    Duplicate,  // an entry with that id exists; the new one was not stored
};

} // namespace qv::store
