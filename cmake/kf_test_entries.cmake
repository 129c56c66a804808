# Run by ctest (through the include file kf_test_program writes): asks a test program for its
# tests and writes one ctest entry per group of them, each a process running its group through
# --gtest_filter. A process start under the sanitizers costs more than most tests, so a suite
# runs in one process (small ones may share one, see KF_TEST_ENTRY_MIN); long suites are cut so
# that no entry holds up the end of a parallel run. Tests whose full name holds "Threaded" share
# a process only with others so named in the TSan tree, whose run takes exactly the entries so
# named; elsewhere a shuffled run packs them with the rest (see <mix> below).

# Suites that run in one entry of their own, whatever their size, each group in one process: the walking actors' suites of one process share one booted game and one level start
# while they ask for the same runner options (SharedRoom, game/objects/entities/EntityRoomTestSupport.h),
# the level start being most of each suite's start under the sanitizers. The null device's
# suites are cut into four groups, the picture suites (-realgraphics) into two; a suite whose
# tests outlast what a shared level allows (five thousand breaks) runs apart, the level's one
# end (LevelEnd, whose rows the objects' files give) with the suites that play in the title after
# it (a title suite that comes first ends the level itself, and the level's end then starts one of
# its own: the order saves that start), the island room's overrides with the level controller's
# full starts of the island, which the room's probe reads (or it starts the island itself).
# A group's tests run in a shuffled order when the run asks for one (GTEST_SHUFFLE, with the seed
# of GTEST_RANDOM_SEED), each suite's tests together; an order a group needs is written with ">":
# the suites before it run first (shuffled among themselves), then those after it (--kf_then, see
# testing/test_main.cpp). A part written "=<suite>" is a suite that is one run taken in steps,
# each test going on from where the one before it left the game (a start of the level for each
# test would cost more than the suite): its tests run in their written order. Nothing else may
# rely on the order the program registers its tests in.
set(KF_TEST_GROUPS_kf_game_tests
  "PlayerMove,Player,CreatedItem,Enemies,KrakenRoom,Parrots,AIInLevel,AIController,AISetUp,AIRoutes,Targeting"
  "Skeletons,Entity,Cannon,PlayerFrame,PlayerInIsland,ShopItem,PotInLevel,XMarkInLevel,CrateInLevel,PropBase,ActorProps,Debris,Bubble,Bombs,LongFuse,ShotsInLevel"
  "CrabRoom,Crabs,DemonRoom,DebugLevel,Coins,Ammunition,PickupBaseInLevel,PickupBase,DroppedWeapons,ShotsAtEnemies,SpawnersInLevel,Spawners,SpawnController,RegisterInLevel,InteractionStep,AttacksInLevel,BubblesInLevel,MoversInLevel,InteractionsInLevel"
  "SceneryInLevel,LightsInLevel,BuryingInLevel,BarrelInLevel,ChestInLevel,BuriedInLevel,Buried,ActorFilesInLevel,BlastsInLevel,FlagInLevel,GrassInLevel,BlockObjects,BlockPictures,Rocks,Shack,Trees,Ranged,Kills,Rewards,PropsInLevel,Circle,ShopDay,PotMeals,Shopkeeper,OwnShotInLevel,Chunks,Shots,ActorFrame,MapGenerator,MapControllerInLevel,LevelData"
  "CrateLuck"
  "LevelEnd>Blasts,Props"
  "RoomStartIsland,RoomStartIslandCached,LevelCache,IslandRoom>=RoomStartAlone>=LevelStates>=Level"
  "PlayerPictures,KrakenPicture,BubblePicture"
  "SkeletonPictures,CrabPicture,DemonPicture,FlagPictures,SceneryPictures,ShotPictures,BallPictures,XMarkPicture,ChestPicture,PotPicture,MapPicture,ChunkPicture,ActorPicture")

# kf_write_test_entries(<exe> <target> <working dir> <output file> <min> <max> <timeout> [<fixture>
#                       [<mix> [<mix threaded>]]])
# Every entry requires the ctest fixture when one is named (a setup entry that makes what they
# share). A <mix> seed other than 0 chooses which units outside the groups share a process: they
# are packed in an order drawn from the seed instead of the program's, so that a test that
# depends on another suite's leftovers meets different neighbours from run to run; with <mix
# threaded> the threaded units join them too (not in a tree whose run takes the threaded
# entries by name).
function(kf_write_test_entries exe target workdir out min max timeout)
  set(requires "")
  if(ARGC GREATER 7 AND NOT "${ARGV7}" STREQUAL "")
    set(requires " FIXTURES_REQUIRED ${ARGV7}")
  endif()
  set(mix 0)
  if(ARGC GREATER 8)
    set(mix "${ARGV8}")
  endif()
  set(mix_threaded FALSE)
  if(ARGC GREATER 9 AND NOT mix STREQUAL "0")
    set(mix_threaded "${ARGV9}")
  endif()
  # The listing is kept beside the entries until the program is rebuilt: a new seed alone
  # packs the same tests again.
  set(listed "${out}.list")
  if(EXISTS "${listed}" AND "${listed}" IS_NEWER_THAN "${exe}")
    file(READ "${listed}" listing)
  else()
    execute_process(COMMAND "${exe}" --gtest_list_tests
      WORKING_DIRECTORY "${workdir}" TIMEOUT 60
      OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${target} could not list its tests (${rc}):\n${listing}\n${errors}")
    endif()
    file(WRITE "${listed}" "${listing}")
  endif()

  # Units: the tests of one suite, its threaded ones apart from the rest, cut at <max> tests.
  # unit_<i>: its tests (full names); label_<i>, class_<i>, whole_<i>.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set("tests_${suite}" "")
    elseif(line MATCHES "^  ([^ ]+)( .*)?$" AND DEFINED suite)
      list(APPEND "tests_${suite}" "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(nunits 0)
  foreach(suite IN LISTS suites)
    set(list_threaded "")
    set(list_rest "")
    foreach(t IN LISTS "tests_${suite}")
      if(t MATCHES "Threaded")
        list(APPEND list_threaded "${t}")
      else()
        list(APPEND list_rest "${t}")
      endif()
    endforeach()
    foreach(cls IN ITEMS threaded rest)
      list(LENGTH list_${cls} n)
      if(n EQUAL 0)
        continue()
      endif()
      set(whole FALSE)
      if("${list_${cls}}" STREQUAL "${tests_${suite}}")
        set(whole TRUE)
      endif()
      math(EXPR nchunks "(${n} + ${max} - 1) / ${max}")
      math(EXPR per "(${n} + ${nchunks} - 1) / ${nchunks}")
      set(k 0)
      set(first 0)
      while(first LESS n)
        math(EXPR k "${k} + 1")
        math(EXPR nunits "${nunits} + 1")
        list(SUBLIST list_${cls} ${first} ${per} chunk)
        math(EXPR first "${first} + ${per}")
        set(unit_${nunits} "${chunk}")
        set(suite_${nunits} "${suite}")
        set(class_${nunits} ${cls})
        set(whole_${nunits} ${whole})
        if(nchunks GREATER 1)
          set(whole_${nunits} FALSE)
          set(label_${nunits} "${suite}#${k}")
        elseif(whole)
          set(label_${nunits} "${suite}")
        elseif(cls STREQUAL "threaded")
          list(TRANSFORM chunk REPLACE "^[^.]*\\." "")
          list(JOIN chunk "," names)
          set(label_${nunits} "${suite}.${names}")
        else()
          set(label_${nunits} "${suite}#rest")
        endif()
      endwhile()
    endforeach()
  endforeach()

  # group_<i>: the group a unit's suite belongs to (KF_TEST_GROUPS_<target>); phase_<i>: its
  # place in the group's order (0 first).
  set(ngroups 0)
  set(max_phase 0)
  foreach(group IN LISTS KF_TEST_GROUPS_${target})
    math(EXPR ngroups "${ngroups} + 1")
    string(REPLACE ">" ";" phases "${group}")
    set(phase 0)
    foreach(members IN LISTS phases)
      set(in_order_${ngroups}_${phase} FALSE)
      if(members MATCHES "^=(.*)$")
        set(members "${CMAKE_MATCH_1}")
        set(in_order_${ngroups}_${phase} TRUE)
      endif()
      string(REPLACE "," ";" members "${members}")
      foreach(j RANGE 1 ${nunits})
        list(FIND members "${suite_${j}}" at)
        if(class_${j} STREQUAL "rest" AND at GREATER -1)
          set(group_${j} ${ngroups})
          set(phase_${j} ${phase})
        endif()
      endforeach()
      if(phase GREATER max_phase)
        set(max_phase ${phase})
      endif()
      math(EXPR phase "${phase} + 1")
    endforeach()
  endforeach()

  # The order units are packed in: the program's, or with a seed the groups' units first, then the
  # others sorted by a hash of the seed and their label (each class together unless <mix threaded>).
  set(order "")
  set(keys "")
  foreach(j RANGE 1 ${nunits})
    if(mix STREQUAL "0" OR DEFINED group_${j})
      list(APPEND order ${j})
    else()
      string(SHA1 key "${mix}:${label_${j}}")
      if(NOT mix_threaded)
        set(key "${class_${j}}${key}")
      endif()
      list(APPEND keys "${key}:${j}")
    endif()
  endforeach()
  list(SORT keys)
  foreach(key IN LISTS keys)
    string(REGEX REPLACE "^.*:" "" j "${key}")
    list(APPEND order ${j})
  endforeach()
  list(LENGTH order norder)

  # Entries: a group's units together; otherwise units next in that order, of one class (of any
  # with <mix threaded>), until an entry holds <min> tests or a group's unit comes.
  # patterns_<p>: the filter patterns of the entry's phase p.
  macro(kf_take_unit j)
    list(APPEND labels "${label_${j}}")
    list(APPEND tests ${unit_${j}})
    set(p 0)
    if(DEFINED phase_${j})
      set(p ${phase_${j}})
    endif()
    if(p GREATER last_phase)
      set(last_phase ${p})
    endif()
    if(whole_${j})
      list(GET unit_${j} 0 t)
      string(REGEX REPLACE "\\.[^.]*$" ".*" t "${t}")
      list(APPEND patterns_${p} "${t}")
    else()
      list(APPEND patterns_${p} ${unit_${j}})
    endif()
    list(LENGTH tests n)
  endmacro()
  set(script "")
  set(at 0)
  while(at LESS norder)
    list(GET order ${at} i)
    math(EXPR at "${at} + 1")
    if(taken_${i})
      continue()
    endif()
    set(cls ${class_${i}})
    set(labels "")
    set(tests "")
    set(last_phase 0)
    foreach(p RANGE 0 ${max_phase})
      set(patterns_${p} "")
    endforeach()
    if(DEFINED group_${i})
      foreach(j RANGE ${i} ${nunits})
        if("${group_${j}}" STREQUAL "${group_${i}}")
          kf_take_unit(${j})
          set(taken_${j} TRUE)
        endif()
      endforeach()
    else()
      kf_take_unit(${i})
      set(next ${at})
      while(n LESS min AND next LESS norder)
        list(GET order ${next} j)
        math(EXPR next "${next} + 1")
        if(DEFINED group_${j} OR (NOT mix_threaded AND NOT class_${j} STREQUAL cls))
          break()
        endif()
        kf_take_unit(${j})
        set(taken_${j} TRUE)
      endwhile()
    endif()
    list(JOIN labels "+" name)
    list(JOIN patterns_0 ":" filter)
    if(filter STREQUAL "")
      message(FATAL_ERROR "${target}: none of the suites that come first in the group of ${name} is in the program")
    endif()
    set(then "")
    if(DEFINED group_${i} AND in_order_${group_${i}}_0)
      string(APPEND then " --kf_in_order")
    endif()
    if(last_phase GREATER 0)
      foreach(p RANGE 1 ${last_phase})
        if(NOT "${patterns_${p}}" STREQUAL "")
          list(JOIN patterns_${p} ":" more)
          set(how then)
          if(in_order_${group_${i}}_${p})
            set(how then_in_order)
          endif()
          string(APPEND then " [==[--kf_${how}=${more}]==]")
        endif()
      endforeach()
    endif()
    # ctest starts the costliest first; a group's process starts a level (tens of seconds under
    # the sanitizers) before its first test, so a group of one test must not start last.
    set(cost ${n})
    if(DEFINED group_${i})
      math(EXPR cost "${n} + 10000")
    endif()
    string(APPEND script
      "add_test([==[${target}:${name}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==]${then})\n"
      "set_tests_properties([==[${target}:${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
      " TIMEOUT ${timeout} COST ${cost} LABELS ${target}${requires})\n")
  endwhile()
  file(WRITE "${out}" "${script}")
endfunction()
