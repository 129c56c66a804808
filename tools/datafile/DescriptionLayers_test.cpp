/*
 * Checks how the layers of a room are read from JSON text and handed on to the writer. One test
 * parses a room with layers of several kinds, compares fields with the text and then writes the
 * whole game data. The other feeds in broken layers and looks for the place and cause in the error
 * text, then shows a fault that Description_Parse lets through and DataFile_Write refuses.
 */
#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

using namespace DataFile;

TEST(DescriptionLayers, EveryKindWithItsParameters) {
  GameData g = Description_Parse(R"({
    "objects": [ { "name": "obj_a" } ],
    "rooms": [ { "name": "rm", "instances": [ { "object": 0 }, { "object": 0 } ],
      "layers": [
        { "name": "Instances", "id": 4, "type": "instances", "depth": 100, "instances": [1, 0] },
        { "name": "Back", "type": "background", "depth": 200, "hspeed": 1.5,
          "background": { "sprite": 3, "htiled": true, "colour": "0xFF0000FF" },
          "effect": "_tint", "params": [ { "kind": "colour", "name": "c", "value": "#FF0000FF" } ] },
        { "name": "Assets", "type": "assets", "tiles": [ { "sprite": 1, "width": 16 } ],
          "sprites": [ { "name": "s", "index": 2, "frame": 1 } ], "sequences": [ { "index": 0 } ],
          "particles": [ { "index": 5 } ] },
        { "name": "Map", "type": "tilemap", "tilemap": { "tileset": 0, "width": 2, "height": 1, "cells": [1, 2] } },
        { "type": 6, "effect": "_blur", "visible": false }
      ] } ]
  })", "game.json");
  const std::vector<LayerDef>& l = g.rooms[0].layers;
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].id, 4);
  // The list order is kept: 1 comes before 0, as written.
  EXPECT_EQ(l[0].instances, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(l[1].type, 1);
  EXPECT_EQ(l[1].hspeed, 1.5f);
  EXPECT_EQ(l[1].bgSprite, 3);
  EXPECT_TRUE(l[1].htiled);
  // The colour is written as text and read as hexadecimal, because of its 0x.
  EXPECT_EQ(l[1].bgColour, 0xFF0000FFu);
  ASSERT_EQ(l[1].params.size(), 1u);
  EXPECT_EQ(l[1].params[0].kind, 1);
  EXPECT_EQ(l[2].tiles[0].width, 16);
  EXPECT_EQ(l[2].sprites[0].name, "s");
  EXPECT_EQ(l[2].sequences.size(), 1u);
  EXPECT_EQ(l[2].particles[0].index, 5);
  EXPECT_EQ(l[3].cells, (std::vector<uint32_t>{1, 2}));
  // A type given as a number is stored unchanged.
  EXPECT_EQ(l[4].type, 6);
  EXPECT_FALSE(l[4].visible);
  // Writing works because instance indices 1 and 0 both exist in the room, which has two.
  EXPECT_FALSE(DataFile_Write(g).empty());
}

TEST(DescriptionLayers, BadLayersNameThePlace) {
  struct Case {
    const char* layers;
    const char* message;
  } cases[] = {
      {R"([{"type": "walls"}])", "rooms[0].layers[0].type: unknown layer type \"walls\""},
      {R"([{"type": "tilemap", "tilemap": {"width": 2, "height": 2, "cells": [1]}}])",
       "rooms[0].layers[0].tilemap: expected width x height cells"},
      {R"([{"params": [{"kind": "matrix"}]}])", "rooms[0].layers[0].params[0].kind: expected"},
      {R"([{"depht": 3}])", "rooms[0].layers[0]: unknown key \"depht\""},
      {R"([{"background": {"colour": "red"}}])", "rooms[0].layers[0].background.colour: expected a colour"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"rooms": [{"name": "r", "layers": )") + c.layers + "}]}";
    // Stays empty when nothing is thrown, so the search below fails and an accepted layer is
    // reported.
    std::string error;
    try {
      Description_Parse(text, "game.json");
    } catch (const CDescriptionError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.message), std::string::npos) << c.layers << "\n  gave: " << error;
  }
  // An instance layer naming an instance the room does not have is the writer's error.
  GameData g = Description_Parse(R"({"rooms": [{"name": "r", "layers": [{"instances": [0]}]}]})", "game.json");
  // Index 0 passes the parser's range of 0 to 1e9, but the room has no instances.
  EXPECT_THROW(DataFile_Write(g), CWriteError);
}
