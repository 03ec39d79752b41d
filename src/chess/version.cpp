namespace qv::chess {

// Anchors the library while its rules live in headers only.
const char* libraryName()
{
    return "chess";
}

} // namespace qv::chess
