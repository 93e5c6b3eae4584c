// The screen library is built from the ui/ folders of every subsystem.
namespace tarvo::ui {
int uiLibraryAnchor() { return 0; }
}
