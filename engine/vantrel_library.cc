// libvantrel.so is vantrel_core linked whole; this file gives the shared library a source of its own.
