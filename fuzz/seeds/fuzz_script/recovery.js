function f() {
x = a +;
}
function g() {}