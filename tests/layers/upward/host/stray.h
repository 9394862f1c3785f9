// A file with no place in the library's order.
