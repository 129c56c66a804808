# Run by ctest (through the include file kf_test_program writes): asks a test program for its
# tests and writes one ctest entry per group of them, each a process running its group through
# --gtest_filter. A process start under the sanitizers costs more than most tests, so a suite
# runs in one process (small ones may share one, see KF_TEST_ENTRY_MIN); long suites are cut so
# that no entry holds up the end of a parallel run. Tests whose full name holds "Threaded" share
# a process only with others so named in the TSan tree, whose run takes exactly the entries so
# named; elsewhere a shuffled run packs them with the rest (see <mix> below).
# ctest reads it without the project's policies.
cmake_policy(VERSION 3.25)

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

# What the program's list file names, set by its include file before the writer runs (see
# kf_test_suite_properties, kf_named_test and kf_tests_by_hand in kf.cmake):
#   KF_TEST_APART_<target>: suites that run in an entry of their own (in a group: the group's),
#     given the properties of KF_TEST_PROPERTIES_<target>_<suite> (bracket-quoted words);
#   KF_TEST_NAMED_<target>: <entry>=<filter> of the entries written by hand that run the program,
#     and those of KF_TEST_TESTFILE (the program's folder's test file: its add_test lines);
#   KF_TEST_BY_HAND_<target>: suites that no entry runs, run by hand;
#   KF_TEST_CHECK_NAMES: true where the program is built whole (not in the threaded scope): then
#     every suite those lists and the groups name must be one the program lists, and each hand
#     filter must select a test, or the listing fails naming them.

# kf_filter_selects(<filter> <tests> <out>): the tests (full names) a gtest filter selects
# (positive patterns, then "-" and negative ones, each list split by ':', '*' any characters and
# '?' one; as testing/test_main.cpp reads it).
function(kf_filter_selects filter tests out)
  set(positive "${filter}")
  set(negative "")
  string(FIND "${filter}" "-" dash)
  if(dash GREATER -1)
    string(SUBSTRING "${filter}" 0 ${dash} positive)
    math(EXPR dash "${dash} + 1")
    string(SUBSTRING "${filter}" ${dash} -1 negative)
  endif()
  if(positive STREQUAL "")
    set(positive "*")
  endif()
  foreach(side positive negative)
    string(REGEX REPLACE "([][.+^$(){}|\\])" "\\\\\\1" re "${${side}}")
    string(REPLACE "*" ".*" re "${re}")
    string(REPLACE "?" "." re "${re}")
    string(REPLACE ":" "|" re "${re}")
    set(${side} "^(${re})$")
  endforeach()
  set(picked "")
  foreach(t IN LISTS tests)
    if(t MATCHES "${positive}" AND (negative STREQUAL "^()$" OR NOT t MATCHES "${negative}"))
      list(APPEND picked "${t}")
    endif()
  endforeach()
  set(${out} "${picked}" PARENT_SCOPE)
endfunction()

# kf_list_tests(<exe> <target> <working dir> <listing file>): sets suites (in the program's order)
# and tests_<suite> (full names) in the caller. The listing is kept in <listing file> until the
# program is rebuilt.
macro(kf_list_tests exe target workdir listed)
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
endmacro()

# kf_check_test_names(<exe> <target> <covered>): with KF_TEST_CHECK_NAMES, fails naming every
# name of the lists above and of the program's groups that the listing (suites, tests_<suite>)
# lacks, and each hand filter that selects no test. <covered>: the program's own entries run every
# suite; otherwise each suite must be in a hand filter or in the by-hand list.
function(kf_check_test_names exe target covered)
  if(NOT KF_TEST_CHECK_NAMES)
    return()
  endif()
  set(all "")
  foreach(suite IN LISTS suites)
    list(APPEND all ${tests_${suite}})
  endforeach()
  set(problems "")
  foreach(suite IN LISTS KF_TEST_APART_${target})
    if(NOT suite IN_LIST suites)
      list(APPEND problems "properties are given to the suite ${suite}, which the program does not list")
    endif()
  endforeach()
  foreach(group IN LISTS KF_TEST_GROUPS_${target})
    string(REGEX REPLACE "[>,]=?" ";" members "${group}")
    string(REGEX REPLACE "^=" "" members "${members}")
    foreach(suite IN LISTS members)
      if(NOT suite IN_LIST suites)
        list(APPEND problems "the group ${group} (cmake/kf_test_entries.cmake) names ${suite}, which the program does not list")
      endif()
    endforeach()
  endforeach()
  foreach(suite IN LISTS KF_TEST_BY_HAND_${target})
    if(NOT suite IN_LIST suites)
      list(APPEND problems "the suite ${suite}, run by hand, is not one the program lists")
    endif()
  endforeach()
  set(named_entries ${KF_TEST_NAMED_${target}})
  if(DEFINED KF_TEST_TESTFILE AND EXISTS "${KF_TEST_TESTFILE}")
    file(STRINGS "${KF_TEST_TESTFILE}" lines REGEX "^add_test\\(")
    foreach(line IN LISTS lines)
      if(line MATCHES "^add_test\\((\\[=*\\[)?([^] \"]*)(\\]=*\\])? \"([^\"]*)\"(.*)$" AND CMAKE_MATCH_4 STREQUAL exe)
        set(entry "${CMAKE_MATCH_2}")
        if(CMAKE_MATCH_5 MATCHES "\"--gtest_filter=([^\"]*)\"")
          list(APPEND named_entries "${entry}=${CMAKE_MATCH_1}")
        endif()
      endif()
    endforeach()
  endif()
  set(run "")
  foreach(named IN LISTS named_entries)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${named}")
    set(entry "${CMAKE_MATCH_1}")
    set(filter "${CMAKE_MATCH_2}")
    kf_filter_selects("${filter}" "${all}" picked)
    if(picked STREQUAL "")
      list(APPEND problems "the entry ${entry} runs --gtest_filter=${filter}, which selects no test")
    endif()
    list(APPEND run ${picked})
  endforeach()
  if(NOT covered)
    foreach(suite IN LISTS suites)
      if(suite IN_LIST KF_TEST_BY_HAND_${target})
        continue()
      endif()
      foreach(t IN LISTS tests_${suite})
        if(NOT t IN_LIST run)
          list(APPEND problems "the suite ${suite} is in no entry's filter and not in the program's by-hand list (kf_tests_by_hand)")
          break()
        endif()
      endforeach()
    endforeach()
  endif()
  if(problems)
    list(JOIN problems "\n  " problems)
    message(FATAL_ERROR "${target}: names of its tests that are not there:\n  ${problems}")
  endif()
endfunction()

# kf_check_named_entries(<exe> <target> <working dir> <stamp>): the names check of a program whose
# entries are all written by hand; <stamp> is written once it passes (the listing beside it).
function(kf_check_named_entries exe target workdir stamp)
  kf_list_tests("${exe}" ${target} "${workdir}" "${stamp}.list")
  kf_check_test_names("${exe}" ${target} FALSE)
  file(WRITE "${stamp}" "")
endfunction()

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
  kf_list_tests("${exe}" ${target} "${workdir}" "${out}.list")
  kf_check_test_names("${exe}" ${target} TRUE)

  # Units: the tests of one suite, its threaded ones apart from the rest, cut at <max> tests.
  # unit_<i>: its tests (full names); label_<i>, class_<i>, whole_<i>; apart_<i> when its suite
  # runs in an entry of its own.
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
        if(suite IN_LIST KF_TEST_APART_${target})
          set(apart_${nunits} TRUE)
        endif()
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
    if(DEFINED KF_TEST_PROPERTIES_${target}_${suite_${j}} AND NOT suite_${j} IN_LIST given)
      list(APPEND given "${suite_${j}}")
      string(APPEND properties " ${KF_TEST_PROPERTIES_${target}_${suite_${j}}}")
    endif()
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
    set(given "")
    set(properties "")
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
    elseif(apart_${i})
      kf_take_unit(${i})
    else()
      kf_take_unit(${i})
      set(next ${at})
      while(n LESS min AND next LESS norder)
        list(GET order ${next} j)
        math(EXPR next "${next} + 1")
        if(apart_${j})
          continue()
        endif()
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
      " TIMEOUT ${timeout} COST ${cost} LABELS ${target}${requires}${properties})\n")
  endwhile()
  file(WRITE "${out}" "${script}")
endfunction()
