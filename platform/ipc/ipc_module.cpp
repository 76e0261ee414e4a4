// The library's anchor: keeps zv_ipc a real archive while its facilities are added file by file.
namespace zv::ipc {
int ModuleAnchor() { return 0; }
}  // namespace zv::ipc
