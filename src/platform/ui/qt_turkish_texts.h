#pragma once

namespace tarvo::platform {

// Qt's own texts (file dialogs, standard buttons, the text fields' context menu) in Turkish, from the
// translations the system's Qt carries. Once for the program, after the application object exists;
// false when the system has no Turkish translation of them (they then stay in English).
bool installTurkishQtTexts();

} // namespace tarvo::platform
