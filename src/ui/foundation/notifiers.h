#pragma once

// The two ways any screen or controller of the interface thread shows a
// message at the bottom of the window. Start-up installs the window's
// snack-bar host key; before that a call is a programming error.

#include <memory>
#include <string>

namespace mivor::ui {

class SnackBarHost;
class SnackBarHostKey;

class ErrorNotifier {
public:
    // Installs the key (null removes it). Interface thread only.
    static void install(std::shared_ptr<SnackBarHostKey> key);
    static bool isInstalled();

    // Logs `message` at severe level on "main", then shows it on red when the
    // host still exists (otherwise it is only logged). Throws StateError
    // "ErrorNotifier must be initialized before calling showError" when no
    // key is installed (after logging).
    static void showError(const std::string& message);
    // Logs `message` as showError does and shows it on red on `host`, a
    // strip of the dialog the user is in where the window's own strip would
    // lie under that dialog. Needs no key.
    static void showErrorOn(SnackBarHost& host, const std::string& message);
};

class InfoNotifier {
public:
    static void install(std::shared_ptr<SnackBarHostKey> key);
    static bool isInstalled();

    // As ErrorNotifier::showError at information level on the theme's
    // neutral background; StateError "InfoNotifier must be initialized before
    // calling showInfo".
    static void showInfo(const std::string& message);
};

}  // namespace mivor::ui
