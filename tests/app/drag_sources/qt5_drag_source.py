#!/usr/bin/python3
"""A Qt 5 window that offers files as text/uri-list when the pointer drags from it, with the drag
code every Qt file manager runs. Usage: qt5_drag_source.py TITLE LOG URI...

Writes to LOG, one line each: "ready" once the window is shown, "action NAME" whenever the drop
target's answer changes the drag's action, and "end" when the drag is over (dropped or not)."""

import sys

from PyQt5.QtCore import QMimeData, Qt, QUrl
from PyQt5.QtGui import QDrag
from PyQt5.QtWidgets import QApplication, QLabel

title, log_path, uris = sys.argv[1], sys.argv[2], sys.argv[3:]
ACTION_NAMES = {Qt.IgnoreAction: "none", Qt.CopyAction: "copy", Qt.MoveAction: "move", Qt.LinkAction: "link"}


def log(line):
    with open(log_path, "a", encoding="utf-8") as log_file:
        log_file.write(line + "\n")


class DragSource(QLabel):
    def __init__(self):
        super().__init__("drag from here")
        self.setWindowTitle(title)
        self.resize(200, 200)
        self.move(0, 0)
        self.press = None

    def showEvent(self, event):
        super().showEvent(event)
        log("ready")

    def mousePressEvent(self, event):
        if event.button() == Qt.LeftButton:
            self.press = event.pos()

    def mouseMoveEvent(self, event):
        if self.press is None or (event.pos() - self.press).manhattanLength() < QApplication.startDragDistance():
            return
        self.press = None
        data = QMimeData()
        data.setUrls([QUrl(uri) for uri in uris])
        drag = QDrag(self)
        drag.setMimeData(data)
        drag.actionChanged.connect(lambda action: log("action " + ACTION_NAMES.get(action, str(int(action)))))
        drag.exec_(Qt.CopyAction)
        log("end")


application = QApplication(sys.argv[:1])
source = DragSource()
source.show()
application.exec_()
