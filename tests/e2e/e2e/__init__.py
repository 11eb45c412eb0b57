# SPDX-License-Identifier: GPL-3.0-or-later
"""What the end-to-end cases are made of, one job a module; talvik_e2e holds the base
case and gathers these for the test scripts."""
