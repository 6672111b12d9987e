x = {a: 1, 2: "b"};
x = [1, null];