x = a, ;
y;