// The text that GIF files carry as their comment: the product name and version. The application
// may put its own provider in place (its name-and-version text); until then the product's
// built-in name and version are used.
#pragma once

#include <functional>
#include <string>

using PictureCommentProvider = std::function<std::string()>;

// Replaces the provider; an empty function restores the built-in text. Called before any
// picture is written.
void SetPictureCommentProvider(PictureCommentProvider provider);

// The provider's text, or "Quorvale 3.0".
std::string GetPictureComment();
