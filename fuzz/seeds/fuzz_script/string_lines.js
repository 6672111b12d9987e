"a
b" c