// An event filter that acts on a mouse button's release under a key comment
// that names nothing: the lint refuses it.

bool Picker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        // no key:
        case QEvent::MouseButtonRelease:
            choose();
            return true;
        default:
            return false;
    }
}
