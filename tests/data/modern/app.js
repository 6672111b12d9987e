var toggle = document.getElementById("menu-toggle");
if (toggle) {
    toggle.addEventListener("click", function () {
        var menu = document.getElementById("Main-Menu");
        menu.hidden = !menu.hidden;
    });
}
