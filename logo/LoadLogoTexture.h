#pragma once
// Finds and loads one of the logo's textures: the name itself, else the name with ".tga".
namespace Tovik {
class Texture;
}
class LogoRenderDevice;

// The loaded texture, or null when it is found nowhere or does not decode.
Tovik::Texture *LoadLogoTexture(LogoRenderDevice *device, const char *name);
