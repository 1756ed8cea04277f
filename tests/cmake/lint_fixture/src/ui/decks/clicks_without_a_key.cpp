// A face that handles a click itself. Its press says where its key is; its
// release, a paragraph of its own, says nothing of a key: the lint refuses it.

// key: keyPressEvent, below.
void Face::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
}

void Face::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed) {
        open();
    }
}

void Face::keyPressEvent(QKeyEvent* event) {
    open();
}
