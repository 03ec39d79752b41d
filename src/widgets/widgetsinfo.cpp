namespace qv::widgets {

// Anchors the library until the first control lands.
const char* libraryName() { return "widgets"; }

} // namespace qv::widgets
