<!-- hide
f();
-->