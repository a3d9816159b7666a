// keeps a module with no sources yet a valid library
