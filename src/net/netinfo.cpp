namespace qv::net {

// Anchors the library until the connection code lands.
const char* libraryName() { return "net"; }

} // namespace qv::net
