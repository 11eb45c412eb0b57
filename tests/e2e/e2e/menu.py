# SPDX-License-Identifier: GPL-3.0-or-later
"""The open tray menu as an X window."""




class MenuWindow:
    """The open tray menu as an X window, clicked by position: printer, user, separator,
    preference, separator, exit."""

    def __init__(self, desktop, window):
        self.desktop = desktop
        self.window = window
        self.x, self.y, self.width, self.height = desktop.geometry(window)
        # A highlighted entry would read as a separator: keep the pointer off the menu.
        desktop.move(0, 700)
        self.centres = self._entry_centres()

    def _entry_centres(self):
        width, height, rows = self.desktop.pixels(self.window)
        counts = {}
        for row in rows:
            for pixel in row:
                counts[pixel] = counts.get(pixel, 0) + 1
        background = max(counts, key=counts.get)
        left, right = width // 5, width - width // 5
        separators = []
        for y in range(2, height - 2):
            span = rows[y][left:right]
            if span[0] != background and all(p == span[0] for p in span):
                if separators and separators[-1][1] == y - 1:
                    separators[-1][1] = y
                else:
                    separators.append([y, y])
        if len(separators) != 2:
            raise AssertionError("expected two separators in the menu, found %s" % separators)
        (s1, e1), (s2, e2) = separators
        first = s1 / 2.0
        return [first / 2, first * 1.5, (e1 + s2) / 2.0, (e2 + height) / 2.0]

    def click_entry(self, index):
        centre = self.centres[index]
        self.desktop.click(self.x + self.width // 2, self.y + int(centre))
