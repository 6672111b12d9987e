new
function f
x = 1 2;
break
for (