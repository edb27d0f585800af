#pragma once
// A file-system header of the resource layer.
class FileThing {};
